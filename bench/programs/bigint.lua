-- Lua has no big integers: the product is kept in base-10^9 limbs, least significant first,
-- and multiplied by hand.
local base = 1000000000
local limbs = {1}
for i = 1, 40000 do
  local carry = 0
  for k = 1, #limbs do
    local v = limbs[k] * i + carry
    limbs[k] = v % base
    carry = v // base
  end
  while carry > 0 do
    limbs[#limbs + 1] = carry % base
    carry = carry // base
  end
end
local digits = (#limbs - 1) * 9 + #tostring(limbs[#limbs])
local rest = 0
for k = #limbs, 1, -1 do
  rest = (rest * base + limbs[k]) % 1000000007
end
print(digits .. " " .. rest)
