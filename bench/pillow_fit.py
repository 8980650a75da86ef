# The comparison for reading: Pillow decodes every view and fits it with its bicubic filter to
# the size the engine fits it to, with one process per core.
#   pillow_fit.py VIEWS_DIR WIDTH HEIGHT PROCESSES   -> prints the seconds taken
import glob
import multiprocessing
import sys
import time

from PIL import Image


def fit(args):
    path, width, height = args
    with Image.open(path) as im:
        im.load()
        im.resize((width, height), Image.BICUBIC)
    return path


def main():
    folder, width, height, procs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    files = sorted(glob.glob(folder + "/*.jpg"))
    with multiprocessing.Pool(procs) as pool:
        pool.map(fit, [(files[0], width, height)] * procs)  # workers started and warm
        start = time.perf_counter()
        pool.map(fit, [(f, width, height) for f in files], chunksize=1)
        print("%.4f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
