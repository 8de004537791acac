-- Stored-procedure mode on a package of many overloads: every procedure node opened, then the
-- whole tree printed. Arguments: the alias, the packages' owner, the package.
local alias, owner, package = ...
assert(package, "usage: vynhost pg_overloads.lua ALIAS OWNER PACKAGE")
local db = CreateObject("TarvexInProcServer.XTvxSession"):OpenDatabase(alias, "HALVO/halvo", 0)
local tree = host.place("VynTreeControl.VynTreeView")
tree.StoredProcedure = true
tree:PassConnectionForSP(db, owner)
local path = "Tarvex DB/" .. package
host.expand(tree, path)
local parent = host.node(tree, path).index
-- Opening a procedure node removes its placeholder, which moves the nodes after it up one index,
-- and adds its arguments at the end: the procedures are opened from the last.
local procedures = {}
for index = parent + 1, math.huge do
  local found, node = pcall(host.node, tree, "#" .. index)
  if not found then break end
  if node.parent == parent then procedures[#procedures + 1] = index end
end
for i = #procedures, 1, -1 do host.expand(tree, "#" .. procedures[i]) end
io.write(host.tree(tree))
