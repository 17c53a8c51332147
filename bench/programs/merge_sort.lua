local function merge_sort(items)
  local n = #items
  local src = items
  local dst = {}
  for k = 1, n do dst[k] = items[k] end
  local width = 1
  while width < n do
    local lo = 1
    while lo <= n do
      local mid = math.min(lo + width, n + 1)
      local hi = math.min(lo + 2 * width, n + 1)
      local i, j, k = lo, mid, lo
      while i < mid and j < hi do
        if src[j] < src[i] then
          dst[k] = src[j]
          j = j + 1
        else
          dst[k] = src[i]
          i = i + 1
        end
        k = k + 1
      end
      while i < mid do
        dst[k] = src[i]
        i = i + 1
        k = k + 1
      end
      while j < hi do
        dst[k] = src[j]
        j = j + 1
        k = k + 1
      end
      lo = hi
    end
    src, dst = dst, src
    width = width * 2
  end
  return src
end

local seed = 42
for _ = 1, 2 do
  local items = {}
  for i = 1, 100000 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    items[i] = seed
  end
  local sorted = merge_sort(items)
  print(sorted[1] .. " " .. sorted[50001] .. " " .. sorted[100000])
end
