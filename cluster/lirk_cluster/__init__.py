"""lirk spread over a Dask cluster: the pieces are planned here, cut,
sorted and joined by lirk's own steps, run on Dask's workers."""
