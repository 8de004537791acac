-- pgbench's schema (made with --foreign-keys) through the control: its keys show as markers, and
-- the SELECT built from columns of two of its tables runs.
--   vynhost pg_pgbench.lua USER/password      (alias "own")
local here = arg[0]:match("(.*/)") or "./"
package.path = here .. "?.lua;" .. here .. "../hosts/vynhost/scripts/?.lua;" .. package.path
local check = require("check")
local login = ...
local user, password = login:match("^([^/]*)/(.*)$")

local tree = host.place("VynTreeControl.VynTreeView")
tree.DatabaseAlias = "own"
tree.UserName = user
tree.Password = password
check.equal(tree:ConnectToTarvex(), nil, "ConnectToTarvex")
host.expand(tree, "Tarvex DB/PUBLIC")
for _, table in ipairs({ "PGBENCH_ACCOUNTS", "PGBENCH_BRANCHES", "PGBENCH_HISTORY", "PGBENCH_TELLERS" }) do
  check.equal(host.node(tree, "Tarvex DB/PUBLIC/" .. table).image, "rTable", table)
end
host.expand(tree, "Tarvex DB/PUBLIC/PGBENCH_ACCOUNTS")
for column, key in pairs({ AID = "rpCol", BID = "rfCol", ABALANCE = "rCol", FILLER = "rCol" }) do
  check.equal(host.node(tree, "Tarvex DB/PUBLIC/PGBENCH_ACCOUNTS/" .. column).image, key, column)
end
host.expand(tree, "Tarvex DB/PUBLIC/PGBENCH_HISTORY")
check.equal(host.node(tree, "Tarvex DB/PUBLIC/PGBENCH_HISTORY/TID").image, "rfCol", "history's teller key")
host.click(tree, "Tarvex DB/PUBLIC/PGBENCH_ACCOUNTS/AID")
host.click(tree, "Tarvex DB/PUBLIC/PGBENCH_HISTORY/DELTA")
local sql = tree:GetSQLStatement()
check.equal(sql:find("PUBLIC.PGBENCH_ACCOUNTS.AID PUBLIC_PGBENCH_ACCOUNTS_AID", 1, true) ~= nil
  and sql:find("PUBLIC.PGBENCH_HISTORY.DELTA PUBLIC_PGBENCH_HISTORY_DELTA", 1, true) ~= nil, true, sql)
local db = CreateObject("TarvexInProcServer.XTvxSession"):OpenDatabase("own", login, 0)
check.equal(db:CreateDynaset(sql, 0).RecordCount, 0, "the statement runs (history is empty)")
check.equal(#host.messages(), 0, "no message")
