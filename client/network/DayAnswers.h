// The answered requests of a market's day files (ticks, details, the trend) stand for what those files
// hold: a request answered a moment ago is not sent again. Once the files are deleted (a new trading day,
// a class's own new day, the market's tables reloaded) their answers are forgotten, so that the next
// request for them is sent at once.
#pragma once

void ForgetDayAnswers(int marketIndex);
