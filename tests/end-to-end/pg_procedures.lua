-- Stored-procedure mode on the PostgreSQL sample: the generator's Lua for ADJUST_BONUS, run
-- against the cluster, returns the values the procedure set.
local here = arg[0]:match("(.*/)") or "./"
package.path = here .. "?.lua;" .. here .. "../hosts/vynhost/scripts/?.lua;" .. package.path
local check = require("check")
local sample = require("sample")

local db = sample.database()
local tree = host.place("VynTreeControl.VynTreeView")
tree.StoredProcedure = true
check.equal(tree:PassConnectionForSP(db, "halvo"), nil, "PassConnectionForSP")
host.expand(tree, "Tarvex DB/PAYROLL")
host.click(tree, "Tarvex DB/PAYROLL/ADJUST_BONUS")
host.expand(tree, "Tarvex DB/PAYROLL/ADJUST_BONUS")
check.equal(host.node(tree, "Tarvex DB/PAYROLL/ADJUST_BONUS/BONUS in\\/out Number").image, "Col", "IN OUT argument")
check.equal(host.node(tree, "Tarvex DB/PAYROLL/ADJUST_BONUS/NOTE out Varchar2").image, "Col", "OUT argument")
check.equal(tree:GetInOut(), "BONUS", "in/out arguments")

local script = tree:GetSPCode(true, false)
assert(load(script, "generated", "t"))()
local call = vyntree_procedures.PAYROLL_ADJUST_BONUS
check.equal(type(call), "function", "the script defines the call")
local bonus, note = call(db, 7, 100.5)
check.equal(bonus, 107.5, "IN OUT value after the call")
check.equal(note, "bonus of 7 is 107.5", "OUT value after the call")
