assert(select("#", ...) == 0)
print("from standard input")
