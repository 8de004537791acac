-- Connecting and browsing the sample database: the three connect methods, the table key rule,
-- the column markers, and names that hold quotes.
local here = arg[0]:match("(.*/)") or "./"
package.path = here .. "?.lua;" .. here .. "../hosts/vynhost/scripts/?.lua;" .. package.path
local check = require("check")
local sample = require("sample")

-- Own tables have the plain form, another owner's the r form with r-form markers.
local tree = sample.connected()
check.equal(host.node(tree, "Tarvex DB/HALVO/DUMNOD").text, "DUMNOD", "placeholder before loading")
host.expand(tree, "Tarvex DB/HALVO")
host.expand(tree, "Tarvex DB/SCOTT")
check.equal(host.node(tree, "Tarvex DB/HALVO/ORDERS").image, "Table", "own table")
check.equal(host.node(tree, "Tarvex DB/SCOTT/ORDERS").image, "rTable", "another owner's table")
host.expand(tree, "Tarvex DB/SCOTT/ORDERS")
host.expand(tree, "Tarvex DB/SCOTT/ORDER_LINES")
for path, key in pairs({
  ["SCOTT/ORDERS/ORDER_ID"] = "rpCol",
  ["SCOTT/ORDERS/DEPTNO"] = "rfCol",
  ["SCOTT/ORDERS/QTY"] = "rcCol",
  ["SCOTT/ORDERS/STATUS"] = "rCol",
  -- in the primary key and a foreign key: the primary key's row comes first
  ["SCOTT/ORDER_LINES/ORDER_ID"] = "rpCol",
}) do
  check.equal(host.node(tree, "Tarvex DB/" .. path).image, key, path)
end

-- A second expansion queries nothing new: collapsing and opening keeps the same nodes.
local before = host.tree(tree)
host.collapse(tree, "Tarvex DB/SCOTT")
host.expand(tree, "Tarvex DB/SCOTT")
check.equal(host.tree(tree), before, "reopened user")

-- The user and the table whose names hold a quote browse like any other, and their statement runs.
host.expand(tree, "Tarvex DB/O'HARA")
host.click(tree, "Tarvex DB/O'HARA/IT'S")
check.equal(host.node(tree, "Tarvex DB/O'HARA/IT'S/ID").image, "rpSelCol", "quoted names")
check.equal(tree:GetSelectedTables("."), "O'HARA.IT'S ", "quoted table")

-- A wrong password: the message comes back and is shown, the earlier tree stays.
tree.Password = "not-the-Secret-42"
local message = tree:ConnectToTarvex()
check.equal(type(message), "string", "failed connect returns its message")
check.equal(message:find("Secret", 1, true), nil, "the message holds no password")
check.equal(#host.messages(), 1, "failed connect shows one message box")
check.equal(host.node(tree, "Tarvex DB/O'HARA/IT'S").image, "rSelTable", "earlier tree kept")
tree.Password = "halvo"
check.equal(tree:ConnectToTarvex(), nil, "reconnect")
check.equal(host.node(tree, "Tarvex DB/HALVO").children, 1, "a second connect rebuilds from scratch")

-- PassConnection with a lower-case user: the upper-case row is found, opened and highlighted.
local passed = host.place("VynTreeControl.VynTreeView")
check.equal(passed:PassConnection(sample.database(), "halvo"), nil, "PassConnection")
check.equal(passed.UserName, "HALVO", "user name upper-cased")
local halvo = host.node(passed, "Tarvex DB/HALVO")
check.equal(halvo.expanded and halvo.highlighted, true, "user node opened and highlighted")
check.equal(host.node(passed, "Tarvex DB/HALVO/ORDERS").image, "Table", "tables loaded before return")
check.equal(#host.messages(), 0, "a user who may not read the roles sees no message")

-- A DBA holder gets the plain form for every table.
local dba = host.place("VynTreeControl.VynTreeView")
check.equal(dba:PassConnection(sample.database("SYSTEM/manager"), "system"), nil, "PassConnection as SYSTEM")
host.expand(dba, "Tarvex DB/SCOTT")
check.equal(host.node(dba, "Tarvex DB/SCOTT/ORDERS").image, "Table", "DBA sees plain tables")

-- A statement over another owner's tables runs with the connected user's rights.
host.click(dba, "Tarvex DB/SCOTT/ORDERS")
sample.database("SYSTEM/manager"):CreateDynaset(dba:GetSQLStatement(), 0)

-- An object that is not a database of the server.
local sp = host.place("VynTreeControl.VynTreeView")
sp:PassConnectionForSP(CreateObject("TarvexInProcServer.XTvxSession"), "halvo")
local shown = host.messages()
check.equal(#shown, 1, "PassConnectionForSP shows its failure")
check.equal(shown[1]:sub(1, 7), "VB:430 ", "not a database object")
