-- Lua has no big integers: multiply base-10^7 limbs by hand.
local limbs = {1}
local base = 10000000
for i = 1, 3000 do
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
local digits = (#limbs - 1) * 7 + #tostring(limbs[#limbs])
print(digits)
