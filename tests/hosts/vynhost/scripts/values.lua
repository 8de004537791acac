-- Values between Lua and automation, both ways.
local check = dofile("check.lua")
local thing = CreateObject("VynHostTest.Thing")

-- What a member sees of each Lua value.
local seen = {
  { nil, "Empty" }, { Null, "Null" }, { Nothing, "Object" }, { true, "Boolean" }, { false, "Boolean" },
  { 0, "Long" }, { 2147483647, "Long" }, { -2147483648, "Long" }, { 2147483648, "LongLong" },
  { -2147483649, "LongLong" }, { math.maxinteger, "LongLong" }, { 1.5, "Double" }, { 2.0, "Double" },
  { "text", "String" }, { "", "String" }, { thing, "Object" },
}
for i, case in ipairs(seen) do
  check.equal(thing:TypeOf(case[1]), case[2], "type of case " .. i .. " (" .. tostring(case[1]) .. ")")
end

-- What comes back of each value through a Variant property.
local round_trips = { true, false, 0, -7, 2147483648, math.mininteger, 0.25, -1e300, "", "Grüße, 世界 😀",
  "nul\0inside", Null, Nothing }
for i, value in ipairs(round_trips) do
  thing.Value = value
  check.equal(thing.Value, value, "round trip of case " .. i)
end
thing.Value = nil
check.equal(thing.Value, nil, "Empty comes back as nil")
thing.Value = thing
check.equal(thing.Value, thing, "an object comes back as the same object")
check.equal(tostring(Null), "Null", "Null prints")
check.equal(tostring(Nothing), "Nothing", "Nothing prints")

-- Declared types convert; what does not fit raises overflow or type mismatch.
thing.Count = 7.5
check.equal(thing.Count, 8, "a float put into a 16-bit integer rounds half to even")
thing.Count = "12"
check.equal(thing.Count, 12, "a numeric string converts")
check.fails(6, function() thing.Count = 40000 end, "16-bit overflow")
check.fails(6, function() thing.Count = math.maxinteger end, "64-bit value into 16 bits")
check.fails(13, function() thing.Count = "twelve" end, "text into an integer")
check.fails(94, function() thing.Name = Null end, "Null into a string")
check.fails(13, function() thing.Value = {} end, "a table has no automation value")
check.fails(13, function() thing.Value = print end, "a function has no automation value")
check.fails(13, function() thing.Value = coroutine.create(print) end, "a thread has no automation value")
check.fails(13, function() thing.Value = io.stdout end, "a foreign userdata has no automation value")
check.fails(13, function() thing.Value = thing.Touch end, "a bound method is not a value")
check.fails(5, function() thing.Name = "bad \xff byte" end, "invalid UTF-8")
check.fails(5, function() thing:TypeOf("\xc3") end, "truncated UTF-8")

-- Integers come back as Lua integers, floats as floats.
thing.Value = 3
check.equal(math.type(thing.Value), "integer", "integer")
thing.Value = 3.0
check.equal(math.type(thing.Value), "float", "float")
check.equal(thing:Sum(1, 2, 3.0, "4"), 10, "varargs convert as they are used")
