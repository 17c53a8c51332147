total = 0
name = "item"
for i in range(3000000):
    s = f"{name}-{i}"
    total = total + len(s)
print(total, s)
