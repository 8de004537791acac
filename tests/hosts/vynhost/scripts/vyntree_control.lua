-- The VynTreeView control on the form: its nine properties, the mouse-up relay and its sizing.
-- The first argument is the build's default password.
local check = dofile("check.lua")
local default_password = ... or ""
local progid = "VynTreeControl.VynTreeView"
local tree = host.place(progid)

-- A new instance.
local initial = {
  ForeColor = 0, Enabled = false, BackStyle = 0, MasterTableSelection = false, StoredProcedure = false,
  username = "Halvo", DatabaseAlias = "tvxd", Password = default_password,
}
for name, value in pairs(initial) do
  check.equal(tree[name], value, "new instance: " .. name)
end
local font = tree.Font
check.equal(font.Name, "DejaVu Sans", "the ambient font")
check.equal(tree.Font, font, "the same font object every time")
check.equal(#host.changes(tree), 0, "a new instance notifies nothing")
local widget = host.widget(tree)
check.equal(widget.border_style, 1, "border style of a new tree view")
check.equal(widget.width, 4785.0, "tree view width at the default extent")
check.equal(widget.height, 3585.0, "tree view height at the default extent")

-- Every put stores the value and notifies once by its bag key, also when the value is unchanged.
local puts = {
  { "ForeColor", 255, "ForeColor" }, { "Enabled", true, "Enabled" }, { "BackStyle", 1, "BackStyle" },
  { "UserName", "SCOTT", "UserName" }, { "Password", "tiger", "Password" },
  { "DatabaseAlias", "other", "DatabaseAlias" }, { "MasterTableSelection", true, "MasterTableSelection" },
  { "StoredProcedure", true, "StoredProcedure" }, { "Font", font, "Font" },
}
for _, put in ipairs(puts) do
  local name, value, key = put[1], put[2], put[3]
  for round = 1, 2 do
    tree[name] = value
    check.equal(tree[name], value, name .. " reads back")
    check.equal(table.concat(host.changes(tree), ","), key, name .. " notifies once, round " .. round)
  end
end
font.Bold = true
check.equal(tree.Font.Bold, true, "the font is held by reference")
widget = host.widget(tree)
check.equal(widget.border_style, 1, "the properties leave the tree view alone")
check.equal(widget.width, 4785.0, "the properties leave the tree view's size alone")

-- A mouse release raises MouseUp exactly once, with the widget's values; resizing raises nothing.
local released = {}
host.on(tree, "MouseUp", function(button, shift, x, y)
  released[#released + 1] = { button, shift, x, y }
end)
local resized = 0
host.on(tree, "resize", function() resized = resized + 1 end)
host.mouseup(tree, 2, 1 + 4, 150, 75.5)
check.equal(#released, 1, "one MouseUp")
check.equal(released[1][1], 2, "Button")
check.equal(released[1][2], 5, "Shift")
check.equal(released[1][3], 150.0, "x")
check.equal(released[1][4], 75.5, "y")
host.resize(tree, 600, 300)
widget = host.widget(tree)
check.equal(widget.width, 585.0, "tree view width at 600 twips")
check.equal(widget.height, 285.0, "tree view height at 300 twips")
host.resize(tree, 15, 10)
check.equal(host.widget(tree).width, 0.0, "a width of 15 twips leaves none")
check.equal(host.widget(tree).height, 0.0, "a height of 10 twips leaves none")
check.equal(resized, 0, "resize is never raised")
check.equal(#released, 1, "still one MouseUp")

-- Dispatch by name: the interface's 32 members, each property readable by its name.
local text = host.typelib(progid)
local body = text:match("interface _VynTreeView {\n(.-)\n    };")
local members = 0
for line in body:gmatch("[^\n]+") do
  members = members + 1
  local name = line:match("%] %S+ (%w+)%(%)")
  if line:find("propget") then
    check.equal(pcall(function() return tree[name] end), true, "property " .. tostring(name) .. " by name")
  end
end
check.equal(members, 32, "members of _VynTreeView")
check.fails(438, function() return tree.NoSuchMember end, "a wrong name")
check.fails(450, function() tree:Refresh(1) end, "a wrong argument count")
check.fails(13, function() tree.Enabled = "maybe" end, "a wrong argument type")
check.fails(13, function() tree.BackStyle = {} end, "a table")
check.fails(6, function() tree.BackStyle = 1 << 40 end, "overflow")
check.equal(tree:Refresh(), nil, "Refresh does nothing")

-- A form whose value the read handler cannot convert: the error says where the value is.
local form = os.tmpname()
local out = assert(io.open(form, "wb"))
out:write('# VynTree form\nBegin ' .. progid .. ' Tree1\n  ForeColor = Long 7\n\n  Enabled = String "maybe"\nEnd\n')
out:close()
local refused = check.fails(13, function() host.load(form, progid) end, "a value of the wrong type")
os.remove(form)
check.equal(refused:find(form .. ":5: control 'Tree1', entry 'Enabled': ", 1, true) ~= nil, true,
  "the type error names the file, the line and the key: " .. refused)
