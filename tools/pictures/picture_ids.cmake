# The resource ids of the show's pictures: one BMP each, embedded in the program (desktop and
# page builds both read this list).
set(PICTURE_IDS 101 106 114 121 122 123 124 127 131 133 135 138 139 140 143 144 146 151 152
                155 160 169 181 182 194 195 196 198 199 200 201 202)
