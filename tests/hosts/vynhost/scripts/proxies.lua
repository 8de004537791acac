-- Object proxies: properties, methods, default members, bound members, errors.
local check = dofile("check.lua")
local thing = CreateObject("VynHostTest.Thing")
local other = CreateObject("VynHostTest.Thing")

thing.Name = "first"
check.equal(thing.name, "first", "names are case-insensitive")
check.equal(thing.NAME, "first", "names are case-insensitive")

-- Object values are put by reference where the member allows it.
thing.Child = other
check.equal(thing.LastPut, "putref", "an object is put by reference")
check.equal(thing.Child, other, "the child is the same object")
thing.Child = Nothing
check.equal(thing.LastPut, "putref", "Nothing is an object value too")
check.equal(thing.Child, Nothing, "no child")

-- Methods: obj:Method(...) and obj.Method(...) both work.
check.equal(thing:Sum(1, 2, 3), 6, "colon call")
check.equal(thing.Sum(1, 2, 3), 6, "dot call")
local sum = thing.Sum
check.equal(sum(4, 5), 9, "a bound member called later")
check.equal(tostring(sum), "IThing.Sum", "a bound member prints its name")
thing:Touch()
thing.Touch()
check.equal(thing.Count, 2, "methods without arguments")
check.equal(thing:Swap(1, 2), nil, "by-reference arguments are passed in")

-- Default member, parameterized properties.
check.equal(thing(3), "item 3", "default member")
check.equal(thing.Item(4), "item 4", "parameterized get called")
check.equal(thing:Item(5), "item 5", "parameterized get called with a colon")
check.equal(thing.Items(2), "item 2", "optional parameter given")
check.equal(thing.Items.Count, 2, "optional parameter left out, result indexed")
thing.Items.Name = "through items"
check.equal(thing.Name, "through items", "put through a bound member's value")
check.equal(thing.Self.Self.Name, "through items", "chained property gets")
check.equal(thing:Clone().Name, "through items", "a method's result indexed")

-- Identity.
check.equal(thing.Self == thing, true, "the same object compares equal")
check.equal(thing:Clone() == thing, false, "another object does not")
check.equal(tostring(thing):match("^IThing: "), "IThing: ", "a proxy prints its interface")

-- Errors carry their numbers.
local message = check.fails(3001, function() thing:Fail(3001, "broken on purpose") end, "an object's own error")
check.equal(message, "3001: broken on purpose", "the message is the error's")
check.fails(438, function() return thing.NoSuchMember end, "unknown property")
check.fails(438, function() thing.NoSuchMember = 1 end, "unknown property put")
check.fails(438, function() thing:NoSuchMethod() end, "unknown method")
check.fails(438, function() return thing[1] end, "a member is named by a string")
check.fails(450, function() thing:Fail() end, "too few arguments")
check.fails(450, function() thing:Touch(1) end, "too many arguments")
check.fails(450, function() return thing.Item.Name end, "a required parameter left out")
check.fails(13, function() thing:Sum("x") end, "argument type")
check.fails(438, function() thing.LastPut = "x" end, "a read-only property")
check.fails(429, function() CreateObject("No.Such.Class") end, "unknown class")
check.fails(13, function() CreateObject(42) end, "a ProgID is a string")

-- pcall keeps the script going after a failed call, and the object still works.
check.equal(pcall(thing.Fail, 5, "x"), false, "pcall of a bound member")
check.equal(thing:Sum(1), 1, "still usable")

-- Many objects come and go; the collector releases them.
for i = 1, 2000 do
  local t = CreateObject("VynHostTest.Thing")
  t.Name = "n" .. i
end
collectgarbage()
