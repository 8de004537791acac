-- The server stopped in the middle of a session: the next expansion shows one clear message and
-- leaves the node unloaded; after a restart a new connect works.
--   vynhost pg_fault.lua CLUSTER_SCRIPT CLUSTER_DIR      (alias "fault" on that cluster)
local here = arg[0]:match("(.*/)") or "./"
package.path = here .. "?.lua;" .. here .. "../hosts/vynhost/scripts/?.lua;" .. package.path
local check = require("check")
local cluster, dir = ...

local tree = host.place("VynTreeControl.VynTreeView")
tree.DatabaseAlias = "fault"
tree.UserName = "HALVO"
tree.Password = "halvo"
check.equal(tree:ConnectToTarvex(), nil, "ConnectToTarvex")

local pid = assert(io.open(dir .. "/data/postmaster.pid")):read("l")
check.equal(os.execute("kill -KILL " .. pid), true, "postmaster killed")
os.execute("sleep 1")
host.expand(tree, "Tarvex DB/HALVO")
local shown = host.messages()
check.equal(#shown, 1, "one message")
check.equal(shown[1]:find("connection", 1, true) ~= nil and shown[1]:find("lost", 1, true) ~= nil, true, shown[1])
check.equal(shown[1]:find("halvo", 1, true), nil, "no password in the message")
check.equal(host.node(tree, "Tarvex DB/HALVO").children, 0, "the node stays unloaded")

local restarted = false
for _ = 1, 20 do
  if os.execute(string.format("'%s' start '%s' 2>/dev/null", cluster, dir)) then
    restarted = true
    break
  end
  os.execute("sleep 0.5")
end
check.equal(restarted, true, "the cluster restarts")
check.equal(tree:ConnectToTarvex(), nil, "a new connect after the restart")
host.expand(tree, "Tarvex DB/HALVO")
check.equal(host.node(tree, "Tarvex DB/HALVO/ORDERS").image, "Table", "browsing again")
