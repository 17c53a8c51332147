import sys

# The text of a number of 143,845 digits is above the default limit of conversions.
sys.set_int_max_str_digits(0)
f = 1
for i in range(1, 35001):
    f = f * i
s = str(f)
print(len(s), f % 1000000007)
