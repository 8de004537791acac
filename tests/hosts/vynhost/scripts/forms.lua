-- Saving a control into a form file and placing it again from one.
local check = dofile("check.lua")
local file = os.tmpname()

local function read(path)
  local f = assert(io.open(path, "rb"))
  local text = f:read("a")
  f:close()
  return text
end

local function write(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

local ctl = host.place("VynHostTest.Control")
ctl.Caption = "saved \"caption\""
host.save(ctl, file)
check.equal(read(file), '# VynTree form\nBegin VynHostTest.Control Control1\n  Caption = String "saved \\"caption\\""\nEnd\n',
  "the form file")

local loaded = host.load(file, "VynHostTest.Control")
check.equal(loaded.Caption, 'saved "caption"', "the read handler ran")
check.equal(host.widget(loaded).width, 4800.0, "then the resize to the default extent")
check.equal(#host.changes(loaded), 0, "loading notifies nothing")
check.equal(loaded == ctl, false, "a new control")

host.save(host.place("VynHostTest.Control"), file)
check.equal(read(file), "# VynTree form\nBegin VynHostTest.Control Control1\nEnd\n", "a default is not stored")

check.fails(35601, function() host.load(file, "VynTreeControl.VynTreeView") end, "no such control in the form")
check.fails(5, function() host.load(file .. ".missing", "VynHostTest.Control") end, "a missing file")
write(file, "not a form\n")
check.fails(5, function() host.load(file, "VynHostTest.Control") end, "a malformed file")
check.fails(424, function() host.save("x", file) end, "save needs a control")
os.remove(file)
