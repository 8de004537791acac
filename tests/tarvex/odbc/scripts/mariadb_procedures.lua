-- Stored-procedure mode on the MariaDB sample through ODBC: the generator's Lua for PAYROLL's
-- routines, run against the server, returns every value the routines set.
local here = arg[0]:match("(.*/)") or "./"
package.path = here .. "../../../end-to-end/?.lua;" .. here .. "../../../hosts/vynhost/scripts/?.lua;"
  .. package.path
local check = require("check")
local sample = require("sample")

local db = sample.database()
local tree = host.place("VynTreeControl.VynTreeView")
tree.StoredProcedure = true
check.equal(tree:PassConnectionForSP(db, "halvo"), nil, "PassConnectionForSP")
-- A click on the package ticks it and every routine of it.
host.click(tree, "Tarvex DB/PAYROLL")
host.expand(tree, "Tarvex DB/PAYROLL")
host.expand(tree, "Tarvex DB/PAYROLL/ADJUST_BONUS")
check.equal(host.node(tree, "Tarvex DB/PAYROLL/ADJUST_BONUS/BONUS in\\/out Number").image, "Col", "INOUT argument")
check.equal(host.node(tree, "Tarvex DB/PAYROLL/ADJUST_BONUS/NOTE out Varchar2").image, "Col", "OUT argument")
check.equal(tree:GetInOut(), "BONUS", "in/out arguments")

local script = tree:GetSPCode(true, false)
assert(load(script, "generated", "t"))()
local bonus, note = vyntree_procedures.PAYROLL_ADJUST_BONUS(db, 7, 100.5)
check.equal(bonus, 107.5, "INOUT value after the call")
check.equal(note, "bonus of 7 is 107.50", "OUT value after the call")
local hostile = "x'); DROP TABLE HALVO.ORDERS; --"
check.equal(vyntree_procedures.PAYROLL_GREETING(db, hostile), "hello, " .. hostile, "a bound argument")
check.equal(vyntree_procedures.PAYROLL_STAFF_COUNT(db), 2, "a function without arguments")
check.equal(db:CreateDynaset("select ORDER_ID from HALVO.ORDERS", 0).RecordCount, 3, "the table is still there")
