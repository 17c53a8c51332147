items = []
for i in range(2000000):
    items.append(i * 2)
total = 0
for x in items:
    total = total + x
print(len(items), total)
