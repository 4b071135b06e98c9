// The video capture plug-in's one exported symbol: the table of what it offers the program.
#include "output/video/video_plugin.h"

#include "output/video/video_capture.h"

extern "C" __attribute__((visibility("default"))) const VideoPlugin* warpfield_video_plugin() {
    static const VideoPlugin plugin{WARPFIELD_VERSION, OpenVideoCapture, AddFrameToVideoCaptures,
                                    SetVideoCaptureRecordingSettings, ToggleVideoCaptureRecording,
                                    VideoCaptureRecordingGoesOn};
    return &plugin;
}
