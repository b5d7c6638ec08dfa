// The screensaver's settings dialog: its resource and its controls.
#define saver_dialog 100
#define saver_seed 101
#define saver_folder 102
#define saver_browse 103
