-- Every event a script can play on the control, and what it receives.
--   ./run host samples/scripts/events.lua
local tree = host.place("VynTreeControl.VynTreeView")
host.on(tree, "MouseUp", function(button, shift, x, y)
  local buttons = { [1] = "left", [2] = "right", [4] = "middle" }
  local keys = {}
  if shift & 1 ~= 0 then keys[#keys + 1] = "Shift" end
  if shift & 2 ~= 0 then keys[#keys + 1] = "Ctrl" end
  if shift & 4 ~= 0 then keys[#keys + 1] = "Alt" end
  print(string.format("%s button released at (%g, %g) twips%s", buttons[button] or tostring(button), x, y,
    #keys > 0 and " with " .. table.concat(keys, "+") or ""))
end)
host.mouseup(tree, 1, 0, 150, 90)
host.mouseup(tree, 2, 2 + 1, 1440, 720)

-- Resizing the control sizes its tree view, 15 twips smaller each way; no event.
for _, size in ipairs({ { 600, 300 }, { 7200, 4320 }, { 15, 15 } }) do
  host.resize(tree, size[1], size[2])
  local widget = host.widget(tree)
  print(string.format("control %g x %g: tree view %g x %g", size[1], size[2], widget.width, widget.height))
end

-- Every put is notified to the form by its property-bag key.
tree.UserName = "SCOTT"
tree.Enabled = true
print("changed: " .. table.concat(host.changes(tree), ", "))

-- Failing calls raise errors that start with their number.
local ok, message = pcall(function() return tree.NoSuchProperty end)
print("error: " .. message)
