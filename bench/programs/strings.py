words = []
for i in range(800000):
    words.append("w" + str(i))
text = " ".join(words)
parts = text.split(" ")
print(len(parts), len(text), parts[-1])
