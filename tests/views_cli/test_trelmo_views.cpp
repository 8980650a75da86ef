// trelmo-views as a process: placeholder replaced below.
