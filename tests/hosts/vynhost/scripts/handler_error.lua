-- An error inside an event handler goes to standard error and does not stop the operation.
local ctl = host.place("VynHostTest.Control")
ctl:AddNode(0, "Root")
local after = false
host.on(ctl, "Expand", function() error("broken handler") end)
host.on(ctl, "Expand", function() after = true end)
host.expand(ctl, "Root")
assert(after, "the next handler still ran")
assert(host.node(ctl, "Root").expanded, "the node is expanded")
