-- Assertions for the host's script tests: each failure names what was compared.
local check = {}

local function show(value)
  if type(value) == "string" then return string.format("%q", value) end
  return tostring(value)
end

function check.equal(actual, expected, what)
  if actual ~= expected or math.type(actual) ~= math.type(expected) then
    error(string.format("%s: expected %s (%s), got %s (%s)", what, show(expected),
      math.type(expected) or type(expected), show(actual), math.type(actual) or type(actual)), 2)
  end
end

-- Runs fn and checks that it raised the error `number`, as "number: ..." at the message's start.
function check.fails(number, fn, what)
  local ok, message = pcall(fn)
  if ok then error(what .. ": expected error " .. number .. ", got none", 2) end
  if not tostring(message):find("^" .. number .. ": ") then
    error(string.format("%s: expected error %d, got %s", what, number, tostring(message)), 2)
  end
  return message
end

-- The script's `count` arguments, or an error naming its usage when any is missing: a script
-- that writes files must not fall back to the folder it was started in.
function check.arguments(usage, count, ...)
  local values = table.pack(...)
  for i = 1, count do
    if values[i] == nil or values[i] == "" then error("usage: " .. usage, 2) end
  end
  return table.unpack(values, 1, count)
end

return check
