-- A CSV group-by: 100,000 rows of "customer,item,amount" made as text, cut into fields, and
-- summed per customer in a table whose keys are tested for presence.
local rows = {}
for i = 0, 99999 do
  local customer = "c" .. tostring((i * 7919) % 5000)
  rows[#rows + 1] = customer .. ",item" .. tostring(i % 13) .. "," .. tostring(i % 100)
end
local text = table.concat(rows, "\n")
local totals, counts, groups = {}, {}, 0
for line in string.gmatch(text, "[^\n]+") do
  local key, _, amount = string.match(line, "([^,]*),([^,]*),([^,]*)")
  amount = tonumber(amount)
  if totals[key] ~= nil then
    totals[key] = totals[key] + amount
    counts[key] = counts[key] + 1
  else
    totals[key] = amount
    counts[key] = 1
    groups = groups + 1
  end
end
print(groups .. " " .. totals["c0"] .. " " .. counts["c0"] .. " " .. totals["c4999"])
