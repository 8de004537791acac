-- The VynTreeView control on a form, browsing the sample database: the catalog tree, a ticked
-- table and the statement built from the pick; then the control's properties and stored-procedure
-- mode. `--typelib` adds the control's type library (its members and events) at the end.
--   ./run demo [pg] [--typelib]   (or: ./run host samples/scripts/demo.lua [ALIAS] [--typelib])
local alias, typelib = "tvxd", false
for _, argument in ipairs(arg) do
  if argument == "--typelib" then typelib = true else alias = argument end
end
local progid = "VynTreeControl.VynTreeView"
local tree = host.place(progid)

-- The sample database: user HALVO of the alias (tvxd, or tvxpg on the PostgreSQL cluster).
tree.DatabaseAlias = alias
tree.UserName = "HALVO"
tree.Password = "halvo"
local ok, failure = pcall(tree.ConnectToTarvex)
if not ok or failure then
  -- Nothing shown is a failure of the demo: its caller learns so from the exit status.
  io.stderr:write("No sample database to browse (" .. tostring(failure) .. ").\n")
  os.exit(1, true)
end
host.expand(tree, "Tarvex DB/HALVO")
host.expand(tree, "Tarvex DB/HALVO/ORDERS")
print("The catalog of the sample database, HALVO and ORDERS opened:")
io.write(host.tree(tree))

-- Tick ORDERS with its columns, then NAME of CUSTOMERS.
host.click(tree, "Tarvex DB/HALVO/ORDERS")
host.expand(tree, "Tarvex DB/HALVO/CUSTOMERS")
host.click(tree, "Tarvex DB/HALVO/CUSTOMERS/NAME")
print()
print("ORDERS and NAME of CUSTOMERS ticked, what the control hands back:")
local sql = tree:GetSQLStatement()
print("  GetSQLStatement()             " .. sql)
print("  GetSelectedColumns(\".\")       " .. tree:GetSelectedColumns("."))
print("  GetSelectedTables(\".\")        " .. tree:GetSelectedTables("."))
print("  GetSelectedTablesColumns(\".\") " .. tree:GetSelectedTablesColumns("."))

-- The statement runs on the database it came from.
local db = CreateObject("TarvexInProcServer.XTvxSession"):OpenDatabase(alias, "HALVO/halvo", 0)
print("  rows the statement returns    " .. db:CreateDynaset(sql, 0).RecordCount)

-- Stored-procedure mode: HALVO's package PAYROLL, ticked, with the code the generator writes.
local sp = host.place(progid)
sp.StoredProcedure = true
sp:PassConnectionForSP(db, "HALVO")
host.click(sp, "Tarvex DB/PAYROLL")
host.expand(sp, "Tarvex DB/PAYROLL")
host.expand(sp, "Tarvex DB/PAYROLL/ADJUST_BONUS")
print()
print("Stored-procedure mode, PAYROLL ticked:")
io.write(host.tree(sp))
print("  GetSelectedPackage()  " .. sp:GetSelectedPackage())
print("  GetInOut()            " .. sp:GetInOut())
print()
print("GetSPHeader():")
print(sp:GetSPHeader())
print("GetSPCode(True, False), the script variant:")
local script = sp:GetSPCode(true, false)
print(script)

-- The control itself: a new one's properties, its tree view, and a MouseUp event.
local fresh = host.place(progid)
print("A new " .. progid .. ":")
for _, name in ipairs({ "ForeColor", "Enabled", "BackStyle", "UserName", "DatabaseAlias", "MasterTableSelection",
  "StoredProcedure" }) do
  print(string.format("  %-20s %s", name, tostring(fresh[name])))
end
print(string.format("  %-20s %s %s", "Font", fresh.Font.Name, fresh.Font.Size))
local widget = host.widget(fresh)
print(string.format("  tree view            %g x %g twips, border style %d", widget.width, widget.height,
  widget.border_style))
host.on(fresh, "MouseUp", function(button, shift, x, y)
  print(string.format("MouseUp: button %d, shift %d at (%g, %g)", button, shift, x, y))
end)
host.mouseup(fresh, 1, 0, 300, 120)

-- The generated script run: a procedure's OUT and IN OUT values, a function's result. The embedded
-- backend refuses the calls with its own error.
assert(load(script, "GetSPCode", "t"))()
local called, bonus, note = pcall(vyntree_procedures.PAYROLL_ADJUST_BONUS, db, 7, 100.5)
print()
if called then
  print(string.format("PAYROLL_ADJUST_BONUS(db, 7, 100.5) returns BONUS %s and NOTE %q", tostring(bonus), note))
  print("PAYROLL_STAFF_COUNT(db) returns " .. tostring(vyntree_procedures.PAYROLL_STAFF_COUNT(db)))
else
  print("ADJUST_BONUS is not run here: " .. tostring(bonus))
end

if typelib then
  print()
  print(host.typelib(progid))
else
  print()
  print("The control's type library: ./run demo --typelib")
end
