seed = 42
items = []
for i in range(700000):
    seed = (seed * 1103515245 + 12345) % 2147483648
    items.append(seed)
items.sort()
print(items[0], items[350000], items[699999])
