-- Browsing the MariaDB sample through ODBC with the control: the table key rule, the column
-- markers, names that hold quotes, and the statements the control builds, run on the server.
local here = arg[0]:match("(.*/)") or "./"
package.path = here .. "../../../end-to-end/?.lua;" .. here .. "../../../hosts/vynhost/scripts/?.lua;"
  .. package.path
local check = require("check")
local sample = require("sample")

local tree = sample.connected()
host.expand(tree, "Tarvex DB/HALVO")
host.expand(tree, "Tarvex DB/SCOTT")
check.equal(host.node(tree, "Tarvex DB/HALVO/ORDERS").image, "Table", "own table")
check.equal(host.node(tree, "Tarvex DB/SCOTT/ORDERS").image, "rTable", "another owner's table")
check.equal(pcall(host.node, tree, "Tarvex DB/PAYROLL"), false, "a database of routines is no user")
host.expand(tree, "Tarvex DB/SCOTT/ORDERS")
host.expand(tree, "Tarvex DB/SCOTT/ORDER_LINES")
for path, key in pairs({
  ["SCOTT/ORDERS/ORDER_ID"] = "rpCol",
  ["SCOTT/ORDERS/DEPTNO"] = "rfCol",
  ["SCOTT/ORDERS/QTY"] = "rcCol",
  ["SCOTT/ORDERS/STATUS"] = "rCol",
  -- in the primary key and a foreign key: the primary key's row comes first
  ["SCOTT/ORDER_LINES/ORDER_ID"] = "rpCol",
  ["SCOTT/ORDER_LINES/ITEM"] = "rCol",
}) do
  check.equal(host.node(tree, "Tarvex DB/" .. path).image, key, path)
end

-- The statement the control builds runs on the server.
local db = sample.database()
host.expand(tree, "Tarvex DB/HALVO/ORDERS")
host.click(tree, "Tarvex DB/HALVO/ORDERS")
check.equal(tree:GetSQLStatement(), "SELECT ORDER_ID, AMOUNT FROM HALVO.ORDERS", "one table: statement")
check.equal(db:CreateDynaset(tree:GetSQLStatement(), 0).RecordCount, 3, "the statement's rows")
host.click(tree, "Tarvex DB/HALVO/ORDERS")

-- The user and the table whose names hold a quote browse like any other, and their statement runs.
host.expand(tree, "Tarvex DB/O'HARA")
host.click(tree, "Tarvex DB/O'HARA/IT'S")
check.equal(host.node(tree, "Tarvex DB/O'HARA/IT'S/ID").image, "rpSelCol", "quoted names")
check.equal(tree:GetSelectedTables("."), "O'HARA.IT'S ", "quoted table")
local quoted = tree:GetSQLStatement()
check.equal(quoted, "SELECT ID, WHAT FROM `O'HARA`.`IT'S`", "quoted statement")
check.equal(db:CreateDynaset(quoted, 0).RecordCount, 1, "the quoted statement's rows")
