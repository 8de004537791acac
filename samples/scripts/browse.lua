-- Browses a Tarvex database from the command line: prints the catalog tree, opens the nodes
-- named on the command line and ticks the last one, then prints the statement for the pick.
--   ./run host samples/scripts/browse.lua USER PASSWORD [ALIAS] [PATH...]
-- for example
--   ./run host samples/scripts/browse.lua HALVO halvo tvxd "Tarvex DB/HALVO" "Tarvex DB/HALVO/ORDERS"
local user, password, alias = ...
if not user or not password then
  io.stderr:write("usage: browse.lua USER PASSWORD [ALIAS] [PATH...]\n")
  os.exit(2)
end

local tree = host.place("VynTreeControl.VynTreeView")
tree.UserName = user
tree.Password = password
if alias then tree.DatabaseAlias = alias end
local failure = tree:ConnectToTarvex()
if failure then error("cannot connect: " .. tostring(failure)) end

local paths = { select(4, ...) }
for i, path in ipairs(paths) do
  if i < #paths then host.expand(tree, path) else host.click(tree, path) end
end
io.write(host.tree(tree))
if #paths > 0 then print(tree:GetSQLStatement()) end
