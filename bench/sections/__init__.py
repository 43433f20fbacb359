"""The measurements of bench/run.py, one module each: `run(bench)`, bench a measure.Bench."""
