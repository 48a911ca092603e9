// What only the browser's program asks of the browser's platform layer.
#pragma once

// The next createWindow makes a canvas context that keeps its picture
// after the page shows it, so a test can read the frame back.
void keepCanvasPictureNext(bool keep);
