-- Stored-procedure mode on the sample database: packages, procedures and arguments, their
-- selection, and the code the generator writes for them.
--   vynhost stored_procedures.lua CXX RUNTIME_INCLUDE_DIR SCRATCH_DIR
local here = arg[0]:match("(.*/)") or "./"
package.path = here .. "?.lua;" .. here .. "../hosts/vynhost/scripts/?.lua;" .. package.path
local check = require("check")
local sample = require("sample")
local compiler, include_dir, scratch =
  check.arguments("vynhost stored_procedures.lua CXX RUNTIME_INCLUDE_DIR SCRATCH_DIR", 3, ...)

-- The C++ the generator wrote compiles against the project's own headers.
local function compiles(code, name)
  os.execute(string.format("mkdir -p '%s'", scratch))
  local path = string.format("%s/%s.cpp", scratch, name)
  local file = io.open(path, "w")
  file:write(code)
  file:close()
  local command = string.format("'%s' -std=c++20 -fsyntax-only -Wall -Werror -I'%s' '%s'", compiler, include_dir, path)
  check.equal(os.execute(command), true, name .. " compiles")
end

local db = sample.database()
local tree = host.place("VynTreeControl.VynTreeView")
tree.StoredProcedure = true
check.equal(tree:PassConnectionForSP(db, "halvo"), nil, "PassConnectionForSP")
check.equal(host.node(tree, "Tarvex DB").children, 1, "HALVO's one package")

check.equal(tree:GetSPCode(false, false), "", "no package ticked: no code")
check.equal(tree:GetSPHeader(), "", "no package ticked: no header")

-- A click on the never-opened package ticks it and all its procedures; it stays collapsed.
host.click(tree, "Tarvex DB/PAYROLL")
local payroll = host.node(tree, "Tarvex DB/PAYROLL")
check.equal(payroll.image, "SelPackage", "ticked package")
check.equal(payroll.expanded, false, "package stays collapsed")
check.equal(host.node(tree, "Tarvex DB/PAYROLL/RAISE_SALARY").image, "SelProcedure", "ticked procedure")
check.equal(tree:GetSelectedPackage(), "PAYROLL", "GetSelectedPackage")
check.equal(tree:GetSelectedStoredProcedure(), "", "GetSelectedStoredProcedure")

host.expand(tree, "Tarvex DB/PAYROLL/RAISE_SALARY")
host.expand(tree, "Tarvex DB/PAYROLL/ADJUST_BONUS")
check.equal(host.node(tree, "Tarvex DB/PAYROLL/RAISE_SALARY/EMP_ID in Number").image, "Col", "argument node")
check.equal(host.node(tree, "Tarvex DB/PAYROLL/ADJUST_BONUS/BONUS in\\/out Number").tag, nil, "argument without tag")
check.equal(tree:GetInOut(), "BONUS", "in/out arguments of ticked procedures")

local header = tree:GetSPHeader()
check.equal(header:find("PACKAGE PAYROLL IS", 1, true) ~= nil, true, "header is the declaration")

-- Calling code for every ticked procedure, joined with nothing between them.
local code = tree:GetSPCode(false, false)
check.equal(code:find("CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2)", 1, true) ~= nil, true, "C++ calling code")
check.equal(code:find("CALL HALVO.PAYROLL.LIST_STAFF(:1)", 1, true) ~= nil, true, "every ticked procedure")
check.equal(tree:GetSPCode(true, true), tree:GetSPCode(true, false), "both flags choose the script")
compiles(code, "calling_code")
compiles(tree:GetSPCode(false, true), "class_code")
local script = tree:GetSPCode(true, false)
local chunk, problem = load(script)
check.equal(problem, nil, "the script loads")
check.equal(type(chunk), "function", "the script is a chunk")

-- Unticking the last procedure unticks the package.
for _, name in ipairs({ "RAISE_SALARY", "LIST_STAFF", "ADJUST_BONUS", "STAFF_COUNT" }) do
  host.click(tree, "Tarvex DB/PAYROLL/" .. name)
end
check.equal(host.node(tree, "Tarvex DB/PAYROLL").image, "Package", "last procedure unticked")
check.equal(tree:GetSPCode(false, true), "", "no procedure ticked: no code")

-- The embedded backend answers a procedure call with its own clear error.
local ok, failure = pcall(function() return db:ExecuteSQL("CALL HALVO.PAYROLL.LIST_STAFF(:1)", "SALES") end)
check.equal(ok, false, "the embedded backend runs no procedures")
check.equal(tostring(failure):match("^%d+") ~= nil, true, "with an error number")
