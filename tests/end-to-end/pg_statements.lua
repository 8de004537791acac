-- The control's statement for each pick, run on the database: one line a pick, the statement and
-- the number of rows it gave. Arguments: the alias, the user, the password, then one pick an
-- argument, its tables as "OWNER/TABLE" joined by ",".
local alias, user, password = ...
assert(password, "usage: vynhost pg_statements.lua ALIAS USER PASSWORD PICK...")
local db = CreateObject("TarvexInProcServer.XTvxSession"):OpenDatabase(alias, user .. "/" .. password, 0)
local tree = host.place("VynTreeControl.VynTreeView")
tree:PassConnection(db, user)
for i = 4, select("#", ...) do
  local pick = select(i, ...)
  local paths = {}
  for path in pick:gmatch("[^,]+") do paths[#paths + 1] = "Tarvex DB/" .. path end
  for _, path in ipairs(paths) do
    host.expand(tree, path:match("^(.*)/"))
    host.click(tree, path)
  end
  local sql = tree:GetSQLStatement()
  print(sql .. " -> " .. db:CreateDynaset(sql, 0).RecordCount)
  for _, path in ipairs(paths) do host.click(tree, path) end
end
