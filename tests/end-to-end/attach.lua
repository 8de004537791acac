-- An application's own SQLite file, attached with tvxadmin as one user's schema, browses with
-- the markers SQLite's catalog gives its columns, lower-case names and all.
--   vynhost attach.lua TVXADMIN SCRATCH_DIR
local here = arg[0]:match("(.*/)") or "./"
package.path = here .. "?.lua;" .. here .. "../hosts/vynhost/scripts/?.lua;" .. package.path
local check = require("check")
local tvxadmin, scratch = check.arguments("vynhost attach.lua TVXADMIN SCRATCH_DIR", 2, ...)

local function run(command)
  check.equal(os.execute(command), true, command)
end
local function admin(args, input)
  run(string.format("printf '%%s\\n' '%s' | '%s' %s", input or "", tvxadmin, args))
end

run(string.format("rm -rf '%s' && mkdir -p '%s'", scratch, scratch))
-- The application's file: made by a database of its own, then used as a plain SQLite file.
local other = scratch .. "/other"
admin("init '" .. other .. "'", "other-secret")
admin("-d '" .. other .. "' add-user SHOP", "shop")
admin("-d '" .. other .. "' run SHOP",
  "create table customers(id integer primary key, name text);"
  .. " create table orders(id integer primary key, customer integer references customers(id),"
  .. " qty integer check (qty > 0), note text);"
  .. ' create table "order lines"(id integer, "when" integer, "authorization" text, "binary" text, "café" text,'
  .. ' "a""b" text, "Mixed" text);'
  .. " create table a_table_whose_name_is_long_enough_to_matter(a_column_whose_name_is_long_too_1 integer,"
  .. " a_column_whose_name_is_long_too_2 integer);")
run(string.format("cp '%s/schemas/2.db' '%s/shop.sqlite'", other, scratch))

local db = scratch .. "/db"
admin("init '" .. db .. "'", "system-secret")
admin("-d '" .. db .. "' add-user APP", "app")
admin(string.format("-d '%s' attach APP '%s/shop.sqlite'", db, scratch))
local aliases = io.open(scratch .. "/aliases", "w")
aliases:write("shop = " .. db .. "\n")
aliases:close()

local tree = host.place("VynTreeControl.VynTreeView")
tree.DatabaseAlias = "shop"
tree.UserName = "APP"
tree.Password = "app"
check.equal(tree:ConnectToTarvex(), nil, "ConnectToTarvex to the attached file")
host.expand(tree, "Tarvex DB/APP")
check.equal(host.node(tree, "Tarvex DB/APP/customers").image, "Table", "lower-case table, own")
host.expand(tree, "Tarvex DB/APP/orders")
for column, key in pairs({ id = "pCol", customer = "fCol", qty = "cCol", note = "Col" }) do
  check.equal(host.node(tree, "Tarvex DB/APP/orders/" .. column).image, key, "marker of " .. column)
end
host.click(tree, "Tarvex DB/APP/orders")
local sql = tree:GetSQLStatement()
check.equal(sql, "SELECT id, customer, qty, note FROM APP.orders", "statement from the node texts")
local shop = CreateObject("TarvexInProcServer.XTvxSession"):OpenDatabase("shop", "APP/app", 0)
shop:CreateDynaset(sql, 0)

-- Names SQLite reads only in quotes (its keywords, a space, a quote, non-ASCII letters) are
-- quoted; the rest, authorization and binary among them, stay as they are shown. Aliases longer
-- than PostgreSQL's 63 bytes are cut and numbered apart. Each statement runs.
host.click(tree, "Tarvex DB/APP/orders")
local statements = {
  { pick = { "order lines" },
    sql = 'SELECT id, "when", authorization, binary, "café", "a""b", Mixed FROM APP."order lines"' },
  { pick = { "orders", "a_table_whose_name_is_long_enough_to_matter" },
    sql = "SELECT APP.orders.id APP_orders_id, APP.orders.customer APP_orders_customer,"
      .. " APP.orders.qty APP_orders_qty, APP.orders.note APP_orders_note,"
      .. " APP.a_table_whose_name_is_long_enough_to_matter.a_column_whose_name_is_long_too_1"
      .. " APP_a_table_whose_name_is_long_enough_to_matter_a_column_whose_,"
      .. " APP.a_table_whose_name_is_long_enough_to_matter.a_column_whose_name_is_long_too_2"
      .. " APP_a_table_whose_name_is_long_enough_to_matter_a_column_whos_2"
      .. " FROM APP.orders, APP.a_table_whose_name_is_long_enough_to_matter" },
}
for _, statement in ipairs(statements) do
  for _, table_name in ipairs(statement.pick) do host.click(tree, "Tarvex DB/APP/" .. table_name) end
  check.equal(tree:GetSQLStatement(), statement.sql, "statement over " .. table.concat(statement.pick, ", "))
  shop:CreateDynaset(statement.sql, 0)
  for _, table_name in ipairs(statement.pick) do host.click(tree, "Tarvex DB/APP/" .. table_name) end
end
run(string.format("rm -rf '%s'", scratch))
