total = 0
name = "item"
for i in range(20000):
    s = f"{name}-{i}"
    total = total + len(s)
print(total)
