KovaStudio song
Tempo=97.500
BeatsPerBar=3
StepsPerBeat=4
