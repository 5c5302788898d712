#!/usr/bin/env python3
"""Makes the second-currency part of the sample data, once; the output is committed.

rates_EUR.csv: a EURUSD-like daily rate (USD per EUR) on every weekday of the
price range: a geometric random walk, 0.5 % daily volatility, pulled gently
towards 1.20 so it stays in a realistic band; fixed seed, so reruns match.
prices_eur.csv: the columns of stock_prices.csv that the sample prices in EUR,
each value the USD price divided by that day's rate, to 10 significant digits.
"""
import csv, datetime, math, os, random

HERE = os.path.dirname(os.path.abspath(__file__))
EUR_COLUMNS = ["PFE", "SBUX", "XOM", "JPM", "T"]

with open(os.path.join(HERE, "stock_prices.csv"), newline="") as f:
    rows = list(csv.reader(f))
header, data = rows[0], rows[1:]
first = datetime.date.fromisoformat(data[0][0])
last = datetime.date.fromisoformat(data[-1][0])

rng = random.Random(20180411)
rates = {}
x, mean, pull, vol = math.log(1.15), math.log(1.20), 0.0014, 0.005
d = first
while d <= last:
    if d.weekday() < 5:
        rates[d.isoformat()] = round(math.exp(x), 6)
        x += pull * (mean - x) + vol * rng.gauss(0.0, 1.0)
    d += datetime.timedelta(days=1)

with open(os.path.join(HERE, "rates_EUR.csv"), "w", newline="") as f:
    f.write("date,rate\n")
    for day, r in rates.items():
        f.write("%s,%.6f\n" % (day, r))

idx = [header.index(c) for c in EUR_COLUMNS]
with open(os.path.join(HERE, "prices_eur.csv"), "w", newline="") as f:
    f.write(",".join(["date"] + EUR_COLUMNS) + "\n")
    for row in data:
        rate = rates[row[0]]
        cells = [("%.10g" % (float(row[i]) / rate)) if row[i] else "" for i in idx]
        f.write(",".join([row[0]] + cells) + "\n")
