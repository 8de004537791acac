-- A script's arguments, as `...` and in the global arg.
local first, second = ...
assert(select("#", ...) == 2, "two arguments")
assert(first == "one" and second == "two words", "the arguments in order")
assert(arg[0] == "arguments.lua" and arg[1] == "one" and arg[2] == "two words", "arg holds them")
assert(arg[-1] and arg[-1]:find("vynhost"), "arg[-1] is the host")
print("arguments ok")
