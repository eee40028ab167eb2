; Music benchmark cartridge (NROM, 32 KB PRG, 8 KB CHR ROM): a game's sound driver with all five
; APU channels busy every frame, over a light main loop. The driver runs in NMI, a row every six
; frames: pulse 1 plays the melody on its hardware envelope with the sweep bending notes up and
; down; pulse 2 arpeggiates the chord every frame with a software envelope; the triangle holds the
; bass with a small vibrato; the noise plays drums with a software envelope; the DMC plays short
; samples back to back, each restarted from its end-of-sample IRQ (about two a frame), with a
; direct load on the drum hits. Picture on (background and sprites, OAM DMA every frame); the main
; loop reads the pad and moves a few sprites, as game logic would.

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

ROW_FRAMES = 6

; ---- Zero page (the benchmark's test reads frames and irqs)
frames    = $00        ; 16 bits, NMIs seen
irqs      = $02        ; 16 bits, DMC IRQs seen
ready     = $04        ; set by NMI for the main loop
tick      = $05        ; frame within the row
row       = $06        ; row of the song, 0..31
arp       = $07        ; arpeggio step, 0..2
p2vol     = $08
p2hi      = $09        ; pulse 2's last timer high (rewritten only on a change: no phase reset)
nvol      = $0A
slot      = $0B        ; DMC sample in play, 0..3
tribase   = $0C        ; triangle timer low of the row's note
pad       = $0D
oam       = $0200

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$40
  sta $4017            ; frame counter IRQ off
  lda #0
  sta $2000
  sta $2001
  sta $4010
vbl1:
  bit $2002
  bpl vbl1
  ldx #0
  txa
clear:
  sta $00,x
  sta $0200,x
  sta $0300,x
  inx
  bne clear
vbl2:
  bit $2002
  bpl vbl2
  ; palettes
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  ldx #0
pal:
  lda palette,x
  sta $2007
  inx
  cpx #32
  bne pal
  ; nametable 0: a repeating band of tiles, attributes in stripes
  lda #$20
  sta $2006
  lda #$00
  sta $2006
  ldy #0
  ldx #0
nt:
  txa
  and #$1F
  sta $2007
  inx
  bne nt
  iny
  cpy #3
  bne nt
nt_last:
  txa
  and #$0F
  ora #$10
  sta $2007
  inx
  cpx #$C0
  bne nt_last
attr:
  txa
  and #$55
  sta $2007
  inx
  bne attr
  ; sprites: eight in a row, the rest hidden below the picture
  ldx #0
spr_hide:
  lda #$F0
  sta oam,x
  inx
  bne spr_hide
  ldx #0
spr:
  txa
  asl a
  asl a
  adc #64
  sta oam,x            ; Y
  lda #$21
  sta oam+1,x          ; tile
  txa
  lsr a
  lsr a
  and #3
  sta oam+2,x          ; palette
  txa
  asl a
  asl a
  sta oam+3,x          ; X
  inx
  inx
  inx
  inx
  cpx #32
  bne spr
  ; sound: every channel on, sweeps off (negate set: no muting of low notes), the first sample
  lda #$1F
  sta $4015
  lda #$08
  sta $4001
  sta $4005
  lda #$FF
  sta $4008            ; triangle: linear counter held, length halted
  lda #$FF
  sta p2hi
  lda #3
  sta slot
  jsr next_sample
  lda #$88             ; NMI on, sprites from the second pattern table
  sta $2000
  lda #$1E
  sta $2001
  cli

; ---- Main loop: wait for the frame, read the pad, move the sprites
main:
  lda ready
  beq main
  lda #0
  sta ready
  lda #1
  sta $4016
  lda #0
  sta $4016
  ldx #8
read_pad:
  lda $4016
  lsr a
  rol pad
  dex
  bne read_pad
  ldx #0
move:
  lda oam+3,x
  clc
  adc #1
  sta oam+3,x
  txa
  clc
  adc #4
  tax
  cpx #32
  bne move
  jmp main

; ---- NMI: sprites, scroll, the sound driver
nmi:
  pha
  txa
  pha
  tya
  pha
  lda #0
  sta $2003
  lda #>oam
  sta $4014
  lda #0
  sta $2005
  sta $2005
  lda #$88
  sta $2000
  jsr music
  inc frames
  bne :+
  inc frames+1
: lda #1
  sta ready
  pla
  tay
  pla
  tax
  pla
  rti

; ---- IRQ: the DMC's end of sample starts the next one
irq:
  pha
  txa
  pha
  lda $4015
  bpl irq_done         ; not the DMC
  inc irqs
  bne :+
  inc irqs+1
: jsr next_sample
irq_done:
  pla
  tax
  pla
  rti

; The next of the four samples, with its rate; the $4015 write acknowledges the IRQ and starts it.
next_sample:
  ldx slot
  inx
  txa
  and #3
  sta slot
  tax
  lda dmc_rate,x
  ora #$80             ; IRQ at the end, no loop
  sta $4010
  lda dmc_addr,x
  sta $4012
  lda dmc_len,x
  sta $4013
  lda #$1F
  sta $4015
  rts

; ---- The sound driver, once a frame
.include "song_clock.inc"

row_start:
  ldx row
  ; pulse 1: the melody note, decaying looped envelope, the sweep by the row's place in the bar
  lda melody,x
  tay
  lda #$A4             ; duty 50%, envelope looped (length halted), period 4
  sta $4000
  txa
  and #3
  tax
  lda sweeps,x
  sta $4001
  lda period_lo,y
  sta $4002
  lda period_hi,y
  ora #$08
  sta $4003
  ; pulse 2: a fresh software envelope
  lda #12
  sta p2vol
  ; triangle: the bass note
  ldx row
  lda bass,x
  tay
  lda period_lo,y
  sta tribase
  sta $400A
  lda period_hi,y
  ora #$08
  sta $400B
  ; noise and DMC level: the drum of the row
  lda drums,x
  tax
  lda drum_period,x
  sta $400E
  lda drum_volume,x
  sta nvol
  lda #$08
  sta $400F
  lda drum_level,x
  bmi :+
  sta $4011
: rts

every_frame:
  ; pulse 2: the next note of the row's chord
  ldx arp
  inx
  cpx #3
  bcc :+
  ldx #0
: stx arp
  lda row
  lsr a
  lsr a
  lsr a
  tay
  lda chord_root,y
  clc
  adc arp_step,x
  tay
  lda #$70             ; duty 25%, length halted, constant volume
  ora p2vol
  sta $4004
  lda period_lo,y
  sta $4006
  lda period_hi,y
  cmp p2hi
  beq :+
  sta p2hi
  ora #$08
  sta $4007
: lda p2vol
  cmp #4
  bcc :+
  dec p2vol
  ; triangle vibrato
: lda frames
  and #3
  tax
  lda tribase
  clc
  adc vibrato,x
  sta $400A
  ; noise: software envelope, never quite silent
  lda #$30
  ora nvol
  sta $400C
  lda nvol
  cmp #2
  bcc :+
  dec nvol
: rts

; ---- Song data
.define LOW_OCTAVES 2033, 1919, 1811, 1709, 1613, 1523, 1437, 1356, 1280, 1208, 1140, 1076, 1016, 959, 905, 854, 806, 761, 718, 678, 640, 604, 570, 538, 507, 479, 452, 427, 403, 380
.define HIGH_OCTAVES 359, 338, 319, 301, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 112, 106, 100, 94, 89, 84, 79, 75, 70, 66
period_lo: .lobytes LOW_OCTAVES, HIGH_OCTAVES    ; pulse timers from A1 (55 Hz) up by semitones
period_hi: .hibytes LOW_OCTAVES, HIGH_OCTAVES
melody:
  .byte 27, 31, 34, 39, 38, 34, 31, 27, 32, 36, 39, 44, 43, 39, 36, 32
  .byte 34, 38, 41, 46, 44, 41, 38, 34, 39, 34, 31, 27, 31, 34, 36, 39
bass:
  .byte 15, 15, 22, 22, 15, 15, 22, 22, 20, 20, 27, 27, 20, 20, 27, 27
  .byte 22, 22, 29, 29, 22, 22, 29, 29, 15, 15, 22, 22, 15, 22, 15, 22
drums:                 ; 0 hat, 1 kick, 2 snare, 3 metallic hat
  .byte 1, 0, 3, 0, 2, 0, 3, 0, 1, 0, 1, 3, 2, 0, 3, 2
  .byte 1, 0, 3, 0, 2, 0, 3, 0, 1, 0, 1, 3, 2, 3, 2, 2
chord_root: .byte 27, 32, 34, 27
arp_step:   .byte 0, 4, 7
sweeps:     .byte $B3, $08, $BB, $08       ; bend down, off, bend up, off
vibrato:    .byte 0, 1, 0, $FF
drum_period: .byte $03, $0C, $06, $84
drum_volume: .byte 6, 15, 12, 8
drum_level:  .byte $FF, $50, $30, $FF     ; DMC direct load, $FF none
dmc_rate:   .byte $0C, $0F, $0D, $0E
dmc_addr:   .byte <(sample0 >> 6), <(sample1 >> 6), <(sample2 >> 6), <(sample3 >> 6)
dmc_len:    .byte 1, 2, 1, 2               ; 17 or 33 bytes
palette:
  .byte $0F, $01, $11, $21, $0F, $06, $16, $26, $0F, $09, $19, $29, $0F, $02, $12, $22
  .byte $0F, $05, $15, $30, $0F, $0A, $1A, $30, $0F, $07, $17, $30, $0F, $03, $13, $30

; ---- DMC samples, each on a 64-byte boundary from $C000
.segment "SAMPLES"
sample0:               ; a triangle-shaped tone
  .repeat 33, i
    .byte (i & 2) * $7F
  .endrepeat
  .res 64 - 33
sample1:               ; noise
  .repeat 33, i
    .byte ((i * 37 + 11) ^ (i * 5)) & $FF
  .endrepeat
  .res 64 - 33
sample2:               ; a falling buzz
  .repeat 33, i
    .byte $F0 >> (i & 3)
  .endrepeat
  .res 64 - 33
sample3:               ; a square tone
  .repeat 33, i
    .byte (i & 4) * $3F
  .endrepeat

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .repeat 512, i
    .byte (i * 7) & $FF, (i * 13) & $FF, (i * 3) & $FF, (i * 11) & $FF, i & $FF, (i >> 2) & $FF, $AA, $55
    .byte $FF, (i * 5) & $FF, $0F, (i * 17) & $FF, $F0, (i >> 1) & $FF, $33, $CC
  .endrepeat
