// The information views' part of the program: the news and company information panes in the page's view
// factory and the message windows behind the frame's web-message seam.
#pragma once

void InstallInformationViews();
