#pragma once
// The program's icon: a quartz crystal over the layers it measures, drawn at the sizes the
// desktop asks for (title bars, task lists, the About box).
#include <QIcon>

QIcon AppIcon();
