-- Version 5: the units by serial, every kind, so that a serial or its first digits (the
-- dashboard's search) is found as a range of the index, not by reading every unit. The unique
-- index of version 2 holds the new units only; rework rows repeat their serial.

CREATE INDEX morlind_units_serial ON morlind_units (serial);

UPDATE morlind_schema SET version = 5;
