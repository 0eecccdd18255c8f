# The report in Python, computed and formatted by Python itself: each
# Fahrenheit value from its own arithmetic, truncated toward zero by int().
readings = [("januh", 18), ("Uessalonikh", 22), ("auhna", 23), ("Xania", 24), ("Katerinh", 16)]
print(f"{'':22}celsious{'':11}fahr")
for city, celsius in readings:
    print(f"{city:<18}{celsius:3d} celsious    {int(celsius * 1.8 + 32):6d} fahr")
