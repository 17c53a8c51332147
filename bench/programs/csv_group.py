# A CSV group-by: 100,000 rows of "customer,item,amount" made as text, cut into fields, and summed
# per customer in a dict whose keys are tested with "in".
rows = []
for i in range(100000):
    customer = "c" + str((i * 7919) % 5000)
    rows.append(customer + ",item" + str(i % 13) + "," + str(i % 100))
text = "\n".join(rows)
totals = {}
counts = {}
for line in text.split("\n"):
    fields = line.split(",")
    key = fields[0]
    amount = int(fields[2])
    if key in totals:
        totals[key] = totals[key] + amount
        counts[key] = counts[key] + 1
    else:
        totals[key] = amount
        counts[key] = 1
print(len(totals), totals["c0"], counts["c0"], totals["c4999"])
