#pragma once
// An editor's caption says, as the main window's does, when the instrument it was talking to
// stops answering or the link goes off line, whichever window's exchange found it out, and takes
// the note away when the instrument answers again.
class EditorDialog;

// From now on for the window's life: " - [Instrument Not Answering]" or " - [Off Line]" after
// the caption while the link's answering state says so and the link has been on line since the
// window was made; an editor opened off line (a parameter file edited alone) keeps its caption.
void FollowLinkAnswering(EditorDialog& window);
