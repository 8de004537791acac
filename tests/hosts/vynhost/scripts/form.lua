-- A control on the form: its tree as text, paths, the user's actions and the events they raise.
local check = dofile("check.lua")
local ctl = host.place("VynHostTest.Control")

check.equal(ctl.Caption, "new", "the new-instance handler ran")
local size = host.widget(ctl)
check.equal(size.width, 4800.0, "default width")
check.equal(size.height, 3600.0, "default height")
check.equal(size.border_style, 1, "border style")
host.resize(ctl, 600, 300.5)
check.equal(host.widget(ctl).width, 600.0, "resized width")
check.equal(host.widget(ctl).height, 300.5, "resized height")

-- Added out of display order, so that index order and display order differ.
local root = ctl:AddNode(0, "Root", "Root", "db")
local a = ctl:AddNode(root, "A/B", "Table")
local b = ctl:AddNode(root, "back\\slash")
local a1 = ctl:AddNode(a, "line\nbreak", nil, "tag")
local twin1 = ctl:AddNode(b, "twin", "first")
local twin2 = ctl:AddNode(b, "twin", "second")
local other = ctl:AddNode(0, "Other")
check.equal(host.tree(ctl), table.concat({
  "#1 Root [Root] {db}",
  "#2   A/B [Table] {}",
  "#4     line\\nbreak [] {tag}",
  "#3   back\\\\slash [] {}",
  "#5     twin [first] {}",
  "#6     twin [second] {}",
  "#7 Other [] {}",
  "" }, "\n"), "the tree as text")

-- Paths.
local paths = {
  { "Root", 1 }, { "Root/A\\/B", 2 }, { "Root/back\\\\slash", 3 }, { "Root/A\\/B/line\nbreak", 4 },
  { "Root/back\\\\slash/twin", 5 }, { "Other", 7 }, { "#6", 6 }, { "#1", 1 },
}
for _, case in ipairs(paths) do
  check.equal(host.node(ctl, case[1]).index, case[2], "path " .. case[1])
end
for _, path in ipairs({ "Nobody", "Root/A/B", "Root/Other", "#0", "#8", "#99999999999", "", "Root/" }) do
  check.fails(35601, function() host.node(ctl, path) end, "path names no node: " .. path)
end
check.fails(5, function() host.node(ctl, "Root\\x") end, "a backslash that starts no escape")
check.fails(13, function() host.node(ctl, 1) end, "a path is a string")

local node = host.node(ctl, "Root/A\\/B/line\nbreak")
check.equal(node.text, "line\nbreak", "node text")
check.equal(node.image, nil, "no image")
check.equal(node.tag, "tag", "tag")
check.equal(node.children, 0, "children")
check.equal(node.parent, 2, "parent")
check.equal(node.expanded, false, "not expanded")
check.equal(node.highlighted, false, "not highlighted")
check.equal(host.node(ctl, "Root").parent, nil, "a top-level node has no parent")
check.equal(host.node(ctl, "Root").children, 2, "two children")

-- Events, with their arguments.
local seen = {}
local function record(name) return function(...) seen[#seen + 1] = name .. ":" .. table.concat({ ... }, ",") end end
host.on(ctl, "Expand", record("Expand"))
host.on(ctl, "NodeClick", record("NodeClick"))
host.on(ctl, "mouseup", record("MouseUp"))
host.expand(ctl, "Root/A\\/B")
host.expand(ctl, "Root/A\\/B")
host.collapse(ctl, "Root/A\\/B")
check.equal(host.node(ctl, "#2").expanded, false, "collapsed")
host.expand(ctl, "#4")
host.click(ctl, "Root/back\\\\slash/twin")
check.equal(host.node(ctl, "#5").highlighted, true, "the clicked node is highlighted")
host.mouseup(ctl, 2, 1 + 2, 120, 45.5)
check.equal(table.concat(seen, "|"),
  "Expand:A/B|Expand:line\nbreak|NodeClick:twin|MouseUp:2,3,120.0,45.5", "the events raised")
check.fails(438, function() host.on(ctl, "NoSuchEvent", print) end, "an event the control does not raise")
check.fails(13, function() host.on(ctl, "Expand", "print") end, "a handler is a function")
check.fails(6, function() host.mouseup(ctl, 1 << 20, 0, 0, 0) end, "a button code out of range")

-- A handler may call the control back, which changes the tree under the operation.
host.on(ctl, "Expand", function(text)
  if text == "Other" then ctl:AddNode(host.node(ctl, "Other").index, "loaded") end
end)
host.expand(ctl, "Other")
check.equal(host.node(ctl, "Other/loaded").index, 8, "a node added from a handler")

-- Changes and messages.
check.equal(#host.changes(ctl), 0, "nothing changed yet")
ctl.Caption = "one"
ctl.Caption = "one"
check.equal(table.concat(host.changes(ctl), ","), "Caption,Caption", "each put notifies")
check.equal(#host.changes(ctl), 0, "changes are taken")
ctl:Alert("first")
ctl:Alert("second")
check.equal(table.concat(host.messages(), ","), "first,second", "messages")
check.equal(#host.messages(), 0, "messages are taken")

-- Wrong objects.
local thing = CreateObject("VynHostTest.Thing")
check.fails(5, function() host.tree(thing) end, "an object that is not on the form")
check.fails(424, function() host.tree("x") end, "not an object")
check.fails(91, function() host.tree(Nothing) end, "Nothing")
check.fails(429, function() host.place("No.Such.Class") end, "unknown control")
check.fails(430, function() host.place("VynHostTest.Thing") end, "an object that is not a control")
check.fails(13, function() host.resize(ctl, "wide", 1) end, "a size is a number")

-- A node removed from the tree names nothing any more.
ctl:Remove(host.node(ctl, "Other").index)
check.fails(35601, function() host.node(ctl, "Other/loaded") end, "a removed node")

-- Two controls on one form are independent.
local second = host.place("VynHostTest.Control")
check.equal(host.tree(second), "", "an empty tree")
check.fails(35601, function() host.expand(second, "Root") end, "no node in an empty tree")

-- An event raised while a coroutine runs reaches its handler on that coroutine.
local third = host.place("VynHostTest.Control")
third:AddNode(0, "Root")
local where
host.on(third, "Expand", function() where = coroutine.running() end)
local co = coroutine.create(function() host.expand(third, "Root") coroutine.yield() end)
assert(coroutine.resume(co))
check.equal(where, co, "the handler ran on the coroutine")
