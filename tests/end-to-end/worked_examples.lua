-- The worked examples of the selection and statement methods on the sample database, compared
-- as whole strings.
local here = arg[0]:match("(.*/)") or "./"
package.path = here .. "?.lua;" .. here .. "../hosts/vynhost/scripts/?.lua;" .. package.path
local check = require("check")
local sample = require("sample")

local tree = sample.connected()
host.expand(tree, "Tarvex DB/HALVO")
host.expand(tree, "Tarvex DB/HALVO/ORDERS")
host.expand(tree, "Tarvex DB/HALVO/CUSTOMERS")
check.equal(host.node(tree, "Tarvex DB/HALVO/ORDERS/ORDER_ID").image, "pCol", "primary-key marker")

for _, method in ipairs({ "GetSelectedColumns", "GetSelectedTables", "GetSelectedTablesColumns" }) do
  check.equal(tree[method](tree, "."), "", method .. " with nothing selected")
end
check.equal(tree:GetSQLStatement(), "", "GetSQLStatement with nothing selected")

host.click(tree, "Tarvex DB/HALVO/ORDERS")
check.equal(host.node(tree, "Tarvex DB/HALVO/ORDERS").image, "SelTable", "ticked table")
check.equal(host.node(tree, "Tarvex DB/HALVO/ORDERS/ORDER_ID").image, "pSelCol", "ticked key column")
check.equal(tree:GetSelectedColumns("."), "ORDER_ID AMOUNT ", "one table: columns")
check.equal(tree:GetSelectedTables("."), "HALVO.ORDERS ", "one table: tables")
check.equal(tree:GetSelectedTablesColumns("."), "HALVO.ORDERS.ORDER_ID HALVO.ORDERS.AMOUNT ", "one table: all columns")
check.equal(tree:GetSelectStatement(), "ORDER_ID, AMOUNT", "one table: select list")
check.equal(tree:GetSQLStatement(), "SELECT ORDER_ID, AMOUNT FROM HALVO.ORDERS", "one table: statement")

host.click(tree, "Tarvex DB/HALVO/CUSTOMERS/NAME")
check.equal(tree:GetSelectedColumns("."),
  "HALVO.ORDERS.ORDER_ID HALVO.ORDERS.AMOUNT HALVO.CUSTOMERS.NAME ", "two tables: columns")
check.equal(tree:GetSelectedColumns(""), "HALVOORDERSORDER_ID HALVOORDERSAMOUNT HALVOCUSTOMERSNAME ",
  "two tables: empty delimiter")
check.equal(tree:GetSelectedTables(","), "HALVO,ORDERS HALVO,CUSTOMERS ", "two tables: tables")
check.equal(tree:GetSelectedTablesColumns("."),
  "HALVO.ORDERS.ORDER_ID HALVO.ORDERS.AMOUNT HALVO.CUSTOMERS.CUST_ID HALVO.CUSTOMERS.NAME ",
  "two tables: all columns")
local sql = "SELECT HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID, HALVO.ORDERS.AMOUNT HALVO_ORDERS_AMOUNT, "
  .. "HALVO.CUSTOMERS.NAME HALVO_CUSTOMERS_NAME FROM HALVO.ORDERS, HALVO.CUSTOMERS"
check.equal(tree:GetSQLStatement(), sql, "two tables: statement")

-- The statement runs on the database it came from.
local db = sample.database()
db:CreateDynaset(sql, 0)

-- Master-table mode: one ticked column already takes the qualified form.
local master = sample.connected({ MasterTableSelection = true })
host.expand(master, "Tarvex DB/HALVO")
host.expand(master, "Tarvex DB/HALVO/ORDERS")
host.expand(master, "Tarvex DB/HALVO/CUSTOMERS")
host.click(master, "Tarvex DB/HALVO/ORDERS/ORDER_ID")
local single = "SELECT HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID FROM HALVO.ORDERS"
check.equal(master:GetSQLStatement(), single, "master-table mode")
db:CreateDynaset(single, 0)
-- A column of a second table clears the first.
host.click(master, "Tarvex DB/HALVO/CUSTOMERS/NAME")
check.equal(host.node(master, "Tarvex DB/HALVO/ORDERS").image, "Table", "master-table mode clears the first table")
check.equal(master:GetSelectedTables("."), "HALVO.CUSTOMERS ", "master-table mode keeps one table")
