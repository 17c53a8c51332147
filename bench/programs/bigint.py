import sys

# The text of a number of 166,714 digits is above the default limit of conversions.
sys.set_int_max_str_digits(0)
f = 1
for i in range(1, 40001):
    f = f * i
s = str(f)
print(len(s), f % 1000000007)
