words = []
for k in range(1000):
    words.append("w" + str(k))
counts = {}
for w in words:
    counts[w] = 0
for i in range(4000000):
    w = words[(i * 7) % 1000]
    counts[w] += 1
print(counts["w0"], counts["w999"], len(counts))
